type Props = {
  size?: "normal" | "large";
  /** Drawn as the page's level-one heading: the product's name heads the signed-in screen. */
  heading?: boolean;
};

/** The logo followed by the product name. */
export function BrandMark({ size = "normal", heading = false }: Props) {
  const large = size === "large";
  const Root = heading ? "h1" : "div";
  return (
    <Root className="flex items-center gap-2 select-none">
      <img
        src="/logo.svg"
        alt=""
        draggable={false}
        width={large ? 44 : 28}
        height={large ? 44 : 28}
      />
      <span className={large ? "text-2xl font-semibold" : "font-semibold"}>Kestrelin</span>
    </Root>
  );
}
